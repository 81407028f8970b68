#pragma once

// Reads a NRRD header (detached .nhdr, or the header part of a .nrrd file)
// into an NRRDfmt record.
//
// The grammar is deliberately small and literal: lines are split at every
// single blank (two blanks make an empty token, tabs do not split), keys are
// whole tokens matched exactly, every line is tested against every key, and a
// later line overwrites an earlier one. The values of "type" and "space" are
// the rest of their line, since their words contain blanks ("unsigned short").
// Everything else in the header (magic, comments, kinds, ...) is ignored.
//
// The reader never looks past the tokens a line has. A sizes or space
// directions line that is too short leaves its values as they were and is
// remembered as a problem, and problem() then refuses the header together with
// sizes of 0 or too large for memory, and with any field whose value this
// viewer cannot honour (a type, encoding, endian, space, skip or dimension it
// does not read), naming the field.
//
// Space directions are full vectors: their lengths are the spacings and their
// directions the volume's axes. Spacings come from a spacings line only when
// there is no space directions line.

#include "NRRDfmt.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class VLNrrdHeaderReader {
public:
    // Reads the whole header text. Text that is not valid UTF-8 yields no lines
    // at all, so no field is set, and problem() says why.
    void readText(std::string_view text);
    // Applies one line's tests to the record.
    void readLine(std::string_view line);

    const NRRDfmt &record() const { return record_; }
    NRRDfmt takeRecord() { return std::move(record_); }

    // Why the header cannot give a volume, or an empty text when it can.
    std::string problem() const;

    // Spacings that would make a volume of no visible size (zero, negative
    // zero, not finite, or more than a kilometre either way) become 1.0; the
    // text lists what was replaced ("x 0, z inf"), empty when nothing was.
    // Ordinary negative spacings stay as they are.
    std::string replaceUnusableSpacings();

    // The header part of a NRRD file: the text before its first blank line
    // (an empty line between two line terminators, or at the very start).
    // Nothing when the text holds no blank line.
    static std::optional<std::string_view> beforeBlankLine(std::string_view text);
    // Where the bytes after that blank line start (past its line terminator);
    // nothing when the text holds no blank line.
    static std::optional<size_t> afterBlankLine(std::string_view text);

    // The header's lines, split at \n, \r\n, \r, U+0085, U+2028 and U+2029.
    static std::vector<std::string_view> splitLines(std::string_view text);
    // The line's tokens, split at every single blank.
    static std::vector<std::string_view> splitTokens(std::string_view line);
    // Leading white space, an optional sign, then decimal digits; 0 without
    // digits; saturated to the 32-bit signed range.
    static int32_t intValue(std::string_view text);

private:
    void readSizes(const std::vector<std::string_view> &tokens);
    void readSpaceDirections(const std::vector<std::string_view> &tokens);
    void readSpacings(const std::vector<std::string_view> &tokens);
    void readEndian(std::string_view value);
    void readSkip(const char *field, std::string_view value, int64_t lowest, int64_t &skip);
    void readDataFile(const std::vector<std::string_view> &tokens, size_t first);
    void readSpace(std::string_view value);
    void setProblem(const char *field, std::string problem);
    std::string dimensionProblem() const;
    std::string valueProblem() const;

    NRRDfmt record_;
    bool notUtf8_ = false;
    bool sawSizes_ = false;
    bool sawDirections_ = false;
    // The sizes line's fourth number, for a header of dimension 4.
    std::optional<int32_t> fourthSize_;
    std::string sizesProblem_;
    std::string directionsProblem_;
    // Problems of single fields, in the order problem() reports them; a later
    // good line for the field clears its problem.
    std::vector<std::pair<std::string, std::string>> fieldProblems_;
};
