// SPDX-License-Identifier: MIT
#pragma once
// Exceptions of the platform layer. Chronel reports failures with result
// codes; the one exception is an index outside a list that a caller asked for.
#include <stdexcept>

class CInvalidArgException : public std::invalid_argument {
 public:
  CInvalidArgException() : std::invalid_argument("invalid argument") {}
};
