#ifndef HTJ2KCODEC_HJASSERT_H
#define HTJ2KCODEC_HJASSERT_H

#include <stdexcept>

/** The OpenJPH this decoder is built on (Debian's 0.9) checks parts of a
 *  codestream with assert(), which ends the process on damaged data. While
 *  an HTJ2KAssertionScope lives on a thread, a failed assertion on that
 *  thread throws HTJ2KAssertion instead, which the decoder turns into a
 *  condition like any other error of OpenJPH; on every other thread, and
 *  outside the scope, assertions end the process as they always do.
 */
class HTJ2KAssertion : public std::runtime_error
{
public:
  explicit HTJ2KAssertion(const char *what);
};

class HTJ2KAssertionScope
{
public:
  HTJ2KAssertionScope();
  ~HTJ2KAssertionScope();

private:
  HTJ2KAssertionScope(const HTJ2KAssertionScope&);
  HTJ2KAssertionScope& operator=(const HTJ2KAssertionScope&);
};

#endif
