#pragma once

#include <string>

// ICU's locale id for the first of the application's preferred languages
// (BCP 47), whose collation the searches of the text use; empty, for the
// root collation, when there is none or it cannot be read.
std::string collationLocale();
