// Message boxes (transcript and script) and wsprintfA.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <deque>

#include "platform/posix/posix_internal.h"

namespace {

// State shared by every message box: a transcript of each box in the order shown, scripted answers
// taken front first, and an optional hook that may replace an answer.
struct Boxes {
  std::vector<BoxRecord> transcript;
  std::deque<int> script;
  std::function<int(const BoxRecord&)> hook;
};

// A function-local static, so the state exists on first use whatever the order of static
// construction.
Boxes& B() {
  static Boxes boxes;
  return boxes;
}

}  // namespace

const std::vector<BoxRecord>& PosixTranscript() { return B().transcript; }
void PosixScriptAnswer(int answer) { B().script.push_back(answer); }
void PosixResetBoxes() {
  B().transcript.clear();
  B().script.clear();
}
void PosixSetBoxHook(std::function<int(const BoxRecord&)> hook) { B().hook = std::move(hook); }

// Picks the least committing button of the set named by the low four bits. For example, MB_YESNO
// gives IDNO and MB_OKCANCEL gives IDCANCEL; any other set gets IDCANCEL.
int PosixCautiousAnswer(UINT type) {
  switch (type & 0xF) {
    case MB_OK:
      return IDOK;
    case MB_OKCANCEL:
      return IDCANCEL;
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO:
      return IDNO;
    default:
      return IDCANCEL;  // retry, cancel
  }
}

// The answer comes from the front of the scripted queue when one is waiting, otherwise from
// PosixCautiousAnswer. The record is pushed before the hook runs, so the hook sees the complete
// box. The result is read back from the transcript, so any override by the hook is what the caller
// gets. PosixBoxOpens and PosixBoxCloses bracket the whole exchange.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  Boxes& b = B();
  PosixBoxOpens(owner);
  // A null caption or text is recorded as an empty string, the first field records only whether an
  // owner was given, and the answer starts at 0 until it is chosen below.
  BoxRecord box{owner != nullptr, caption ? caption : "", text ? text : "", type, 0};
  if (!b.script.empty()) {
    box.answer = b.script.front();
    b.script.pop_front();
  } else {
    box.answer = PosixCautiousAnswer(type);
  }
  b.transcript.push_back(box);
  if (b.hook) {
    int over = b.hook(b.transcript.back());
    // A hook result of 0 or less leaves the scripted or cautious answer in place.
    if (over > 0) b.transcript.back().answer = over;
  }
  PosixBoxCloses();
  return b.transcript.back().answer;
}

// wsprintfA as Win32 has it: %s %c %d %i %u %x %X with flags '-' and '0', a
// width, and 'l' or 'h' size prefixes that change nothing (int and long are
// both 32 bits wide there). The output is cut at 1024 characters.
int wsprintfA(LPSTR out, LPCSTR format, ...) {
  va_list args;
  va_start(args, format);
  int n = wvsprintfA(out, format, args);
  va_end(args);
  return n;
}

// No buffer size is passed in, so put drops every character past the 1023rd, which leaves room for
// the terminator. n counts only the kept characters, so the return is the stored length without
// the NUL.
int wvsprintfA(LPSTR out, LPCSTR format, va_list args) {
  enum { LIMIT = 1024 };
  int n = 0;
  auto put = [&](char c) {
    if (n < LIMIT - 1) out[n++] = c;
  };
  for (const char* f = format; *f; f++) {
    if (*f != '%') {
      put(*f);
      continue;
    }
    f++;
    bool left = false, zero = false;
    // '#' is accepted and skipped; it changes nothing.
    for (; *f == '-' || *f == '0' || *f == '#'; f++) {
      if (*f == '-') left = true;
      if (*f == '0') zero = true;
    }
    int width = 0;
    for (; *f >= '0' && *f <= '9'; f++) width = width * 10 + (*f - '0');
    // A precision: the most characters of a string.
    int precision = -1;
    if (*f == '.')
      for (precision = 0, f++; *f >= '0' && *f <= '9'; f++) precision = precision * 10 + (*f - '0');
    while (*f == 'l' || *f == 'h') f++;
    // Sixteen bytes hold any 32-bit value in decimal with its sign, and %c's single byte.
    char digits[16];
    const char* text = digits;
    int len = 0;
    switch (*f) {
      case 's': {
        text = va_arg(args, const char*);
        // A null string pointer prints as "(null)".
        if (!text) text = "(null)";
        len = (int)strlen(text);
        if (precision >= 0 && len > precision) len = precision;
        break;
      }
      case 'c':
        digits[0] = (char)va_arg(args, int);
        len = 1;
        break;
      case 'd':
      case 'i':
        len = snprintf(digits, sizeof digits, "%d", va_arg(args, int32_t));
        break;
      case 'u':
        len = snprintf(digits, sizeof digits, "%u", va_arg(args, uint32_t));
        break;
      case 'x':
        len = snprintf(digits, sizeof digits, "%x", va_arg(args, uint32_t));
        break;
      case 'X':
        len = snprintf(digits, sizeof digits, "%X", va_arg(args, uint32_t));
        break;
      // The format ended right after '%': step back so the loop's f++ lands on the terminator and
      // ends the loop, emitting nothing.
      case 0:
        f--;
        continue;
      // Any other character after '%' is copied literally, which makes "%%" print "%"; width is
      // then ignored.
      default:
        put(*f);
        continue;
    }
    // Zero padding applies to numbers and %c but never to %s, and a left-justified field always
    // pads with spaces. For example, "%05d" with 42 gives "00042", and "%-5d" gives "42   ".
    if (!left)
      for (int i = len; i < width; i++) put(zero && *f != 's' ? '0' : ' ');
    for (int i = 0; i < len; i++) put(text[i]);
    if (left)
      for (int i = len; i < width; i++) put(' ');
  }
  out[n] = 0;
  return n;
}
