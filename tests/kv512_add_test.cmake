# Registering tests. Labels: unit (pure code), device (pseudo-terminals,
# threads), gui (offscreen widgets), e2e (the real window under Xvfb),
# stress (long load and fault runs), broker (a real MQTT broker that the
# test starts on 127.0.0.1), threads (runs again under
# ThreadSanitizer), fuzz (fuzz/), beside (waits on the line for a minute or
# more with next to no processor time: may run beside the others).
#
# Every test but the unit tests holds a resource lock: "beside" for those so
# labelled, "one-at-a-time" for the rest. So "ctest -j2" over the tests that
# keep time runs at most one of each side by side, never two that keep time
# closely.
#
# kv512_add_test(<name> LABELS <label>... SOURCES <file>... [LIBS <target>...]
#                [MAIN gtest|qt|gui] [THREADS])
#   A GoogleTest program; every test in it becomes a CTest test.
#   MAIN gtest (default): GoogleTest's own main.
#   MAIN qt: a QCoreApplication on the main thread, which plays the
#            user-interface thread (the reader's hand-offs need its loop).
#   MAIN gui: a TApplication on the offscreen platform, for widgets.
#   THREADS: also labelled "threads" and built by the target tsan_tests,
#            which is all the ThreadSanitizer build compiles.
#
# kv512_add_script_test(<name> LABELS <label>... SCRIPT <file.sh>
#                       [ENV VAR=value...] [TIMEOUT <seconds>])
#   A bash script (it sources tests/support/script_harness.sh); ENV values
#   may use generator expressions such as $<TARGET_FILE:kv512-read>. Exit
#   status 77 is a skip, its reason on the script's last line.

add_custom_target(tsan_tests)

# The resource lock for a test of these labels (empty: none).
function(kv512_test_lock labels out)
  if("unit" IN_LIST labels)
    set(${out} "" PARENT_SCOPE)
  elseif("beside" IN_LIST labels)
    set(${out} beside PARENT_SCOPE)
  else()
    set(${out} one-at-a-time PARENT_SCOPE)
  endif()
endfunction()

function(kv512_add_test name)
  cmake_parse_arguments(arg "THREADS" "MAIN" "LABELS;SOURCES;LIBS" ${ARGN})
  if(NOT arg_MAIN)
    set(arg_MAIN gtest)
  endif()
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBS})
  if(arg_MAIN STREQUAL "gtest")
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  elseif(arg_MAIN STREQUAL "qt")
    target_link_libraries(${name} PRIVATE kv512_qt_test_main)
  elseif(arg_MAIN STREQUAL "gui")
    target_link_libraries(${name} PRIVATE kv512_gui_test_main)
  else()
    message(FATAL_ERROR "kv512_add_test(${name}): MAIN is gtest, qt or gui, not ${arg_MAIN}")
  endif()
  set(labels ${arg_LABELS})
  if(arg_THREADS)
    list(APPEND labels threads)
    add_dependencies(tsan_tests ${name})
  endif()
  # The discovered tests get their labels once they are known: a list passed
  # through gtest_discover_tests' PROPERTIES would be split into words.
  gtest_discover_tests(${name} TEST_LIST ${name}_TESTS DISCOVERY_TIMEOUT 60)
  set(label_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  kv512_test_lock("${labels}" lock)
  if(lock)
    set(lock_property " RESOURCE_LOCK ${lock}")
  else()
    set(lock_property "")
  endif()
  file(WRITE ${label_file}
    "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${labels}\"${lock_property})\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_file})
endfunction()

function(kv512_add_script_test name)
  cmake_parse_arguments(arg "" "SCRIPT;TIMEOUT" "LABELS;ENV" ${ARGN})
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -E env ${arg_ENV} bash ${CMAKE_CURRENT_SOURCE_DIR}/${arg_SCRIPT})
  set_tests_properties(${name} PROPERTIES LABELS "${arg_LABELS}" SKIP_RETURN_CODE 77)
  kv512_test_lock("${arg_LABELS}" lock)
  if(lock)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK ${lock})
  endif()
  if(arg_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${arg_TIMEOUT})
  endif()
endfunction()
