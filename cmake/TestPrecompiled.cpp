// SPDX-License-Identifier: MIT
// The translation unit that carries the test programs' shared precompiled
// header (cmake/ChronelTest.cmake); it has no code of its own.
