# cmake --build <build> --target package: the install tree as
# catalogue-tools-VERSION-linux-ARCH.tar.gz (bin/ and share/man/ at its top)
# and as a Debian package whose dependencies dpkg-shlibdeps reads from the
# programs, each beside its .sha256. tools/package.sh builds them as
# released: Release, with STATIC_DEPS.
set(CPACK_PACKAGE_NAME catalogue-tools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the catalogue tools authors")
set(PACKAGE_CONTACT "the catalogue tools authors" CACHE STRING
    "The Debian package's maintainer, as \"name <address>\"")
set(CPACK_PACKAGE_CONTACT "${PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "enlist, tabulate and vet: keep a curated list of tools in data.json and README.md")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR TGZ DEB)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")

set(CPACK_PACKAGE_FILE_NAME
    ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "enlist adds an entry to a list's data.json, tabulate rebuilds its README.md\n and vet checks the list, its links and its repositories.")

if(NOT STATIC_DEPS)
  message(STATUS "Packages without STATIC_DEPS need gumbo, RE2 and cmark-gfm "
                 "where they run: tools/package.sh builds them as released")
endif()
include(CPack)
