// Computes the theme's colours at build time, so that a first editor opens
// without computing them:
//   zekpalette <compiled theme document> <out cache block>
//              [<out scheme block> <out scheme-name block> <scheme name>]
// The document holds the "ui:dynamic-palette" of the product's declarations; the
// output is the palette's cache as the application-data block that the library
// embeds as the cache's default ("AppDataLocal_ui-palette-cache"). The optional
// outputs are the defaults of the user's scheme: the declared editable colours
// ("AppDataLocal_uicolor-palette") and the scheme's name ("AppDataLocal_uicolor-name").

#include <cstdio>
#include <cstdlib>
#include <string>

#include "CAppData.h"
#include "CDynamicColor.h"
#include "CDynamicPalette.h"
#include "CErrorCode.h"
#include "CFileWriter.h"
#include "CNotifyServer.h"
#include "CValueList.h"
#include "CWriteSeqBuffer.h"
#include "CoreNames.h"
#include "ListNames.h"
#include "UIParamNames.h"
#include "ViewNames.h"

using namespace zek;

namespace {

// Writes one application-data block: the payload compressed under its item id.
long writeBlock(char const* path, CWriteSeqBuffer& payload, int id) {
    CAppData::ByteBuffer bytes;
    payload.moveToBuffer(bytes);
    CFileWriter out;
    if (long err = out.open(CString(path), false)) return err;
    if (long err = out.writeCompressedData(bytes, id)) return err;
    if (long err = out.flush()) return err;
    return out.close();
}

int fail(long err) {
    CString text;
    isError(err, text, true);
    std::fprintf(stderr, "zekpalette: %s", text.convertToASCII().getCStr());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 6) {
        std::fprintf(stderr, "usage: zekpalette <theme document> <out cache block> "
                             "[<out scheme block> <out scheme-name block> <scheme name>]\n");
        return 2;
    }
    // The palette reads and writes its cache in the preferences: point them at a
    // folder of the build's own, so neither the builder's settings nor the build
    // touch each other.
    const std::string prefs = std::string(argv[2]) + ".prefs";
    setenv("HOME", prefs.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (prefs + "/config").c_str(), 1);

    static CObjectHandlers plain, color, list;
    CObject::registerHandlers(plain);
    CDynamicColor::registerHandlers(color);
    CValueList::registerHandlers(list);
    for (long err : {CObject::registerCreator(CString(names::TagObject), &CObject::create, &plain),
                     CObject::registerCreator(CString(names::TagDynamicPalette), &CDynamicPalette::create, &plain),
                     CObject::registerCreator(CString(names::TagDynamicColor), &CDynamicColor::create, &color),
                     CObject::registerCreator(CString(names::TagValueListManual), &CValueList::create, &list)})
        if (err) return fail(err);

    // The tree wants the shared root above it, as in the library.
    auto* shared = new CObject;
    CObject::SharedObject = shared;
    shared->initRoot(nullptr);
    if (long err = shared->init()) return fail(err);
    if (long err = shared->initAttrs()) return fail(err);
    if (long err = shared->initChilds()) return fail(err);
    CObject* root = new CObject;
    CObjectKeeper<CObject*> rootKeeper(root);
    root->initRoot(new CNotifyServer);
    if (long err = root->init()) return fail(err);
    if (long err = root->initAttrs()) return fail(err);
    if (long err = root->initChilds()) return fail(err);
    if (long err = root->loadXMLData(CString(argv[1]), false)) return fail(err);
    auto* palette = dynamic_cast<CDynamicPalette*>(root->findObject(CString("palette")));
    if (!palette) {
        std::fprintf(stderr, "zekpalette: no palette named \"palette\" in %s\n", argv[1]);
        return 1;
    }

    CWriteSeqBuffer payload(32768);
    if (long err = palette->writeCache(payload)) return fail(err);
    if (long err = writeBlock(argv[2], payload, CDynamicPalette::CacheItemId)) return fail(err);
    if (argc == 6) {
        CWriteSeqBuffer scheme(4096);
        if (long err = palette->writeScheme(scheme)) return fail(err);
        if (long err = writeBlock(argv[3], scheme, CDynamicPalette::CacheItemId)) return fail(err);
        CWriteSeqBuffer name(256);
        if (long err = name.writeString(CString(argv[5]))) return fail(err);
        if (long err = writeBlock(argv[4], name, CAppData::IdString)) return fail(err);
    }
    rootKeeper.reset();
    CObject::SharedObject.reset();
    return 0;
}
