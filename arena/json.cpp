/*
 * Appends JSON to a caller's string while a stack of open brackets decides where commas, line
 * breaks and closers go. Every key, value and opening bracket passes through Before first, and End
 * pops the level that Open pushed.
 */
#include "arena/json.h"

namespace kvirlan {

TJsonWriter::TJsonWriter(std::string& Into, std::initializer_list<char> Open, bool Started)
    : Out(Into) {
    // An outer level counts as started because it already holds the bracket inside it; only the
    // innermost may still be empty.
    for (const char Bracket : Open)
        Levels.push_back({Bracket == '{' ? '}' : ']', true});
    if (!Levels.empty())
        Levels.back().Started = Started;
}

void TJsonWriter::Before() {
    // The key already wrote the comma, so its value only clears the flag.
    if (AfterKey) {
        AfterKey = false;
        return;
    }
    if (Levels.empty())
        return;
    if (Levels.back().Started)
        Out += ',';
    Levels.back().Started = true;
    if (Indented) {
        Out += '\n';
        Out.append(2 * Levels.size(), ' ');
    }
}

void TJsonWriter::Open(char Bracket) {
    Before();
    Out += Bracket;
    Levels.push_back({Bracket == '{' ? '}' : ']', false});
}

TJsonWriter& TJsonWriter::Object() {
    Open('{');
    return *this;
}

TJsonWriter& TJsonWriter::List() {
    Open('[');
    return *this;
}

TJsonWriter& TJsonWriter::End() {
    // An empty object or list closes on the same line, as {} or []. At least one level must be
    // open here.
    if (Indented && Levels.back().Started) {
        Out += '\n';
        Out.append(2 * (Levels.size() - 1), ' ');
    }
    Out += Levels.back().Closer;
    Levels.pop_back();
    return *this;
}

TJsonWriter& TJsonWriter::Key(std::string_view Name) {
    Before();
    Out += '"';
    // The name is written without escaping.
    Out += Name;
    Out += Indented ? "\": " : "\":";
    AfterKey = true;
    return *this;
}

TJsonWriter& TJsonWriter::Bool(bool Value) {
    Before();
    Out += Value ? "true" : "false";
    return *this;
}

TJsonWriter& TJsonWriter::Null() {
    Before();
    Out += "null";
    return *this;
}

TJsonWriter& TJsonWriter::Name(std::string_view Cp1251Text) {
    Before();
    AppendJsonString(Out, Cp1251Text);
    return *this;
}

TJsonWriter& TJsonWriter::Text(std::string_view Utf8Text) {
    Before();
    AppendJsonText(Out, Utf8Text);
    return *this;
}

} // namespace kvirlan
