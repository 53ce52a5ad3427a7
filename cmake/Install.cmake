# SPDX-License-Identifier: MIT
# Where an install puts things, and how installed programs find the library.
include(GNUInstallDirs)

# Everything linked into the shared library is hidden unless marked for
# export (CHRONEL_TRANSPORT_API, CHRONEL_PLATFORM_API): the library exports
# its public classes and nothing else.
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

# Installed programs find the library beside them (../lib/<arch>), so an
# install outside the system's library path (e.g. /opt/chronel or
# ~/.local) works without LD_LIBRARY_PATH. The system's own library folder
# needs no run path: Debian packages install to /usr and carry none.
file(RELATIVE_PATH chronel_bin_to_lib
  ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
set(chronel_system_libdirs ${CMAKE_PLATFORM_IMPLICIT_LINK_DIRECTORIES} ${CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES})
if(NOT CMAKE_INSTALL_FULL_LIBDIR IN_LIST chronel_system_libdirs)
  set(CMAKE_INSTALL_RPATH "$ORIGIN/${chronel_bin_to_lib}")
endif()
