# SPDX-License-Identifier: MIT
# Warnings are errors everywhere; sanitizer builds add their instrumentation
# to every target so that the platform layer is checked together with its users.
# Distribution package builds turn the errors off (CHRONEL_WERROR=OFF): a
# newer compiler's new warning must not stop a package build.
option(CHRONEL_WERROR "Treat compiler warnings as errors" ON)
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
if(CHRONEL_WERROR)
  add_compile_options(-Werror)
endif()

if(CHRONEL_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(CHRONEL_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT CHRONEL_SANITIZE STREQUAL "")
  message(FATAL_ERROR "CHRONEL_SANITIZE must be empty, 'address' or 'thread'")
endif()
