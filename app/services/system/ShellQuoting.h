#pragma once

#include <QString>

// `word` as one word of a POSIX shell command in which every character stands for itself:
// single quotes around it, each single quote inside written as '\''.
QString shellQuoted(const QString& word);

// A program word for a shell command: unchanged when it holds only characters the shell takes
// literally, otherwise quoted as `shellQuoted` does.
QString shellProgram(const QString& program);

// `text` as an AppleScript string literal: in double quotes, with backslashes and double quotes
// escaped.
QString appleScriptString(const QString& text);
