# vorn_version: the header that gives vorn::kVersion, made from PROJECT_VERSION.
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${CMAKE_BINARY_DIR}/generated/vorn_version.h
    @ONLY)
add_library(vorn_version INTERFACE)
target_include_directories(vorn_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
