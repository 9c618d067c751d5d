/*
 * Walks a SQL condition once from left to right and throws InvalidInput on a NUL byte, a
 * semicolon, a comment opener, an unterminated quote or an unmatched parenthesis. Quoted text is
 * skipped whole, so apart from the NUL these count only outside literals, quoted identifiers and
 * dollar-quoted strings. The text is neither changed nor parsed as SQL, so bad grammar can still
 * pass.
 */
#include "roadmesh/database/sql_condition.h"

#include "roadmesh/errors.h"

namespace roadmesh {

namespace {

bool identifier_char(char c) {
    // Where plain char is signed, bytes from 0x80 up would be negative and fail the last test.
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '$' ||
           u >= 0x80;
}

bool tag_start(char c) { return identifier_char(c) && c != '$' && !(c >= '0' && c <= '9'); }

[[noreturn]] void refuse(const std::string& why, std::size_t at) {
    throw InvalidInput("condition refused: " + why + " at character " + std::to_string(at));
}

// Position just past the literal that starts at the quote at `open`; in an
// escape string a backslash takes the next character with it.
std::size_t past_literal(const std::string& c, std::size_t open, char quote, bool backslash_escapes) {
    for (std::size_t i = open + 1; i < c.size(); ++i) {
        if (backslash_escapes && c[i] == '\\') {
            ++i;
            continue;
        }
        if (c[i] == quote) {
            // A doubled quote stands for one quote inside the literal: 'a''b' opened at 0 ends at
            // 6, not 3.
            if (i + 1 < c.size() && c[i + 1] == quote) {
                ++i;
                continue;
            }
            return i + 1;
        }
    }
    refuse(quote == '"' ? "an unterminated quoted identifier" : "an unterminated string literal", open);
}

}  // namespace

void check_sql_condition(const std::string& c) {
    const std::size_t nul = c.find('\0');
    if (nul != std::string::npos) refuse("a NUL byte", nul);
    int depth = 0;
    std::size_t i = 0;
    while (i < c.size()) {
        const char ch = c[i];
        const bool after_identifier = i > 0 && identifier_char(c[i - 1]);
        if (ch == '\'') {
            // E'...' (not the last letter of a longer name) escapes with backslashes.
            const bool escape = i > 0 && (c[i - 1] == 'E' || c[i - 1] == 'e') && !(i > 1 && identifier_char(c[i - 2]));
            i = past_literal(c, i, '\'', escape);
            continue;
        }
        if (ch == '"') {
            i = past_literal(c, i, '"', false);
            continue;
        }
        // A dollar sign right after an identifier character belongs to that name and opens no
        // string.
        if (ch == '$' && !after_identifier) {
            std::size_t t = i + 1;
            if (t < c.size() && tag_start(c[t]))
                while (t < c.size() && identifier_char(c[t]) && c[t] != '$') ++t;
            if (t < c.size() && c[t] == '$') {
                // The tag keeps both dollar signs: for $q$x$q$ at 0 it is $q$, found again at 4,
                // so scanning resumes at 7.
                const std::string tag = c.substr(i, t - i + 1);
                const std::size_t close = c.find(tag, t + 1);
                if (close == std::string::npos) refuse("an unterminated dollar-quoted string", i);
                i = close + tag.size();
                continue;
            }
        }
        if ((ch == '-' && i + 1 < c.size() && c[i + 1] == '-') || (ch == '/' && i + 1 < c.size() && c[i + 1] == '*'))
            refuse("a comment", i);
        if (ch == ';') refuse("a semicolon", i);
        if (ch == '(') ++depth;
        // Tested at each closing parenthesis, because a) OR (b ends at depth 0 yet closes one it
        // never opened.
        if (ch == ')' && --depth < 0) refuse("a parenthesis closed that the condition did not open", i);
        ++i;
    }
    if (depth != 0) refuse("parentheses that do not balance (" + std::to_string(depth) + " left open)", c.size());
}

}  // namespace roadmesh
