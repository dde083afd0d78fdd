// How the arena tool writes JSON, the same in every output and in the
// evolver's files: one line without blanks (or, for a file a person reads,
// indented by two blanks a level, a blank after each key), an object's
// members in the order they are written, numbers in decimal, a program's
// name (code page 1251) converted to UTF-8, a file name as messages show it
// (Printable). The writer puts the commas between the values of an object
// or a list and closes what it opened.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "arena/text.h"

namespace kvirlan {

enum class TJsonLayout { OneLine, Indented };

class TJsonWriter {
  public:
    explicit TJsonWriter(std::string& Into, TJsonLayout Layout = TJsonLayout::OneLine)
        : Out(Into), Indented(Layout == TJsonLayout::Indented) {}
    // Goes on with a text written in pieces (a list of many games): Open
    // are the brackets opened before, outermost first ('{', '['), and
    // Started whether the innermost holds a value already.
    TJsonWriter(std::string& Into, std::initializer_list<char> Open, bool Started);

    TJsonWriter& Object(); // {
    TJsonWriter& List();   // [
    // Closes the innermost object or list.
    TJsonWriter& End();
    // The name of the next member of an object: ASCII, as every key is.
    TJsonWriter& Key(std::string_view Name);

    template <typename T> TJsonWriter& Number(T Value) {
        Before();
        AppendNumber(Out, Value);
        return *this;
    }
    TJsonWriter& Bool(bool Value);
    TJsonWriter& Null();
    // A code page 1251 text (a program's name), as UTF-8 (AppendJsonString).
    TJsonWriter& Name(std::string_view Cp1251Text);
    // A UTF-8 text (a file name made Printable) as it is (AppendJsonText).
    TJsonWriter& Text(std::string_view Utf8Text);

  private:
    // A comma before a value that follows another in the same object or
    // list; none after a key.
    void Before();
    void Open(char Bracket);

    std::string& Out;
    bool Indented = false;
    struct TLevel {
        char Closer;
        bool Started;
    };
    std::vector<TLevel> Levels;
    bool AfterKey = false;
};

} // namespace kvirlan
