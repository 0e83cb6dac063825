/*
 * Turns the compiler's spelling of a field's address into the field's bare identifier.
 */
#include "app/hookcheck.h"

namespace duve::hookcheck {

QString nameFromSpelling(std::string_view spelling)
{
    // GCC spells "{(& fakeObject<T>.T::name)}", Clang "{&fakeObject.name}".
    const std::size_t close = spelling.rfind('}');
    // Without a '}' the text comes back whole.
    if (close == std::string_view::npos)
        return QString::fromLatin1(spelling.data(), qsizetype(spelling.size()));
    std::size_t end = close;
    // Skips GCC's closing ')' and spaces before '}'; the next loop then walks back over identifier
    // characters to the '.' or ':' before the name.
    while (end > 0 && (spelling[end - 1] == ')' || spelling[end - 1] == ' '))
        --end;
    std::size_t begin = end;
    const auto identifier = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    while (begin > 0 && identifier(spelling[begin - 1]))
        --begin;
    return QString::fromLatin1(spelling.substr(begin, end - begin));
}

} // namespace duve::hookcheck
