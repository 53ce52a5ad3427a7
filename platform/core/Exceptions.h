#pragma once
// Exceptions of the platform layer. Chronel reports failures with result
// codes; the one exception is an index outside a list that a caller asked for.
#include <stdexcept>

// Thrown as a pointer, as such exceptions are: `catch (CInvalidArgException*
// e)`, and the catcher ends it with e->Delete().
class CInvalidArgException : public std::invalid_argument {
 public:
  CInvalidArgException() : std::invalid_argument("invalid argument") {}
  void Delete() { delete this; }
};
