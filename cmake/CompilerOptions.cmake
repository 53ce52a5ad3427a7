# Warnings are errors everywhere; sanitizer builds add their instrumentation
# to every target so that the platform layer is checked together with its users.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -Werror)

if(CHRONEL_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(CHRONEL_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT CHRONEL_SANITIZE STREQUAL "")
  message(FATAL_ERROR "CHRONEL_SANITIZE must be empty, 'address' or 'thread'")
endif()
