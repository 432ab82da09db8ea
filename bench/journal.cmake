# The durable one-page transaction against its floor, one page write and
# fdatasync on the same disk; prints the ratio.
find_package(benchmark REQUIRED)
add_executable(journal_bench ${CMAKE_CURRENT_LIST_DIR}/journal_bench.cc)
target_link_libraries(journal_bench PRIVATE gf_options jet bench_support)
set_target_properties(journal_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
