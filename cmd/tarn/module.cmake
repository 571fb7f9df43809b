# The entry: run() and the unknown-command report live in the library so tests call them.
tarn_module(tarn_entry)
add_executable(tarn ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(tarn PRIVATE tarn_entry)
