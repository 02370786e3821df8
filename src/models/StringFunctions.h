#ifndef VORLUNE_MODELS_STRINGFUNCTIONS_H
#define VORLUNE_MODELS_STRINGFUNCTIONS_H

#include <string>
#include <vector>

// White space for model and material text is exactly " \n\r\t\v"; a form
// feed or any other byte is an ordinary character.
bool isModelSpace(char c);

// The string without leading and trailing white space.
std::string trimString(std::string s);

// Returns the first run of non-white-space characters and removes everything
// up to its end from s (the white space after it stays). Without a token:
// returns "" and leaves s unchanged.
std::string stripFirstToken(std::string& s);

// Every token of the line, in order: what calling stripFirstToken until it
// returns "" gives, in one pass over the line instead of one per token.
std::vector<std::string> splitTokens(const std::string& line);

// The path up to and including its last '/' or '\\'; "" when it has neither.
std::string basePath(const std::string& path);

#endif
