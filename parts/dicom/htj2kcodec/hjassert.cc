// No <cassert> here: this file defines the function assert() calls, without
// the C library's declaration, which forbids it to throw.
#include "htj2kcodec/hjassert.h"

#include <dlfcn.h>

#include <cstdlib>

namespace {

thread_local int scopes = 0;

using AssertFail = void (*)(const char *, const char *, unsigned int, const char *);

} // namespace

HTJ2KAssertion::HTJ2KAssertion(const char *what)
: std::runtime_error(what)
{
}

HTJ2KAssertionScope::HTJ2KAssertionScope()
{
  ++scopes;
}

HTJ2KAssertionScope::~HTJ2KAssertionScope()
{
  --scopes;
}

/* Defined in the program, this takes the place of the C library's for every
 * shared library that calls it, OpenJPH's included. Outside a scope it hands
 * over to the C library's, which reports the assertion and aborts.
 */
extern "C" void __assert_fail(const char *assertion, const char *file, unsigned int line, const char *function)
{
  if (scopes > 0)
    throw HTJ2KAssertion(assertion);
  static const AssertFail next = reinterpret_cast<AssertFail>(dlsym(RTLD_NEXT, "__assert_fail"));
  if (next != nullptr)
    next(assertion, file, line, function);
  std::abort();
}
