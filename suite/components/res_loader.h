// "R7RESLOADER.Loader": localised texts by key, one gettext catalogue per resource
// file and language, named "<ResFileBaseName>.<LanguageID>.po" (for example
// VqCost.cht.po, VqCost.en.po). The key (msgid) is the built-in simplified Chinese
// text; the catalogue's msgstr is the text in that language.
//
//   ResFileBaseName, LanguageID: read and set (texts). Setting either to another value
//     drops the catalogue in use. Both must be plain names (letters, digits, "_", "-",
//     "."; no path), else 5. The language is matched without regard to letter case
//     (file names are lower case).
//   LoadString(key) -> text: the catalogue's translation of `key`. A key that the
//     catalogue does not hold gives the key itself, so that a caller always has a
//     text to show. Language "chs" (in any letter case, or no language set) is the
//     language of the keys: it needs no catalogue and gives the key. Any other language whose
//     catalogue cannot be read raises kErrNoCatalogue; a malformed catalogue raises 5; no base name
//     set raises 5.
//   Unload: drops the catalogue; the next LoadString reads it again.
//
// Catalogue folder: the environment variable R7M_RESOURCE_DIR when set; otherwise the
// folder "resources" beside the plug-in library (the build copies suite/resources there,
// and an install puts them there).
// Thread safety: an apartment object, one thread at a time.
#pragma once

#include <string>

#include "runtime/com/object.h"

namespace suite {

rt::ObjectPtr CreateResourceLoader();

// The folder the loader reads catalogues from (see above).
std::string ResourceFolder();

}  // namespace suite
