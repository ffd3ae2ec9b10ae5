# STATIC_DEPS=ON links gumbo, RE2 and cmark-gfm from their static archives,
# so that the programs need at run time only what every Debian and Ubuntu
# system has: libc, libstdc++, libcurl and zlib. The packages are built so.
#
# LinkStaticArchives(<target>): the imported target of pkg_check_modules
# links the .a beside each shared library it found instead. A library
# without one (abseil, which the RE2 of newer Ubuntu needs, comes shared
# only) stays shared, with a warning: the package test holds the released
# programs to their allowed NEEDED entries. The libraries form one link
# group that the linker rescans, since cmark-gfm's extensions call into its
# core.
function(LinkStaticArchives target)
  get_target_property(shared ${target} INTERFACE_LINK_LIBRARIES)
  set(archives)
  foreach(library IN LISTS shared)
    string(REGEX REPLACE "\\.so(\\.[0-9.]+)?$" ".a" archive "${library}")
    if(archive STREQUAL library OR NOT EXISTS "${archive}")
      message(WARNING "STATIC_DEPS: no static archive beside ${library}, "
                      "which ${target} links shared")
      set(archive "${library}")
    endif()
    list(APPEND archives "${archive}")
  endforeach()
  list(JOIN archives "," grouped)
  set_target_properties(${target} PROPERTIES
    INTERFACE_LINK_LIBRARIES "$<LINK_GROUP:RESCAN,${grouped}>")
endfunction()
