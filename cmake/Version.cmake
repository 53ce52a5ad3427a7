# SPDX-License-Identifier: MIT
# The one version number (project(VERSION) at the top) in the forms the
# sources need: a generated header included as "chronel/Version.h".
set(CHRONEL_VERSION_SHORT "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
set(chronel_generated_dir ${PROJECT_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/Version.h.in ${chronel_generated_dir}/chronel/Version.h @ONLY)
add_library(chronel_version INTERFACE)
target_include_directories(chronel_version INTERFACE ${chronel_generated_dir})
