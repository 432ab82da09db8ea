# The writer that the journal's kill test starts and kills with SIGKILL; the
# test finds it through GF_JOURNAL_CRASH_WRITER.
add_executable(journal_crash_writer ${CMAKE_CURRENT_LIST_DIR}/journal_crash_writer.cc)
target_link_libraries(journal_crash_writer PRIVATE gf_options jet jet_test_support)
set_target_properties(journal_crash_writer PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
if(TARGET jet_tests)
  add_dependencies(jet_tests journal_crash_writer)
  target_compile_definitions(jet_tests PRIVATE
    GF_JOURNAL_CRASH_WRITER="$<TARGET_FILE:journal_crash_writer>")
endif()
