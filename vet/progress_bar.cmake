# The link check's progress bar, included by the directory's CMakeLists.txt.
add_library(vet_progress_bar ${CMAKE_CURRENT_LIST_DIR}/progress_bar.cc)
target_include_directories(vet_progress_bar PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vet_progress_bar PUBLIC web)
set_project_warnings(vet_progress_bar)

if(BUILD_TESTING)
  include(GoogleTest)
  add_executable(vet_progress_bar_test
                 ${CMAKE_CURRENT_LIST_DIR}/progress_bar_test.cc)
  target_link_libraries(vet_progress_bar_test
                        PRIVATE vet_progress_bar GTest::gtest_main)
  set_project_warnings(vet_progress_bar_test)
  gtest_discover_tests(vet_progress_bar_test DISCOVERY_TIMEOUT 60)
endif()
