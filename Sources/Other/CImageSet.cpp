/*
 * Loads, stores and edits a sparse set of images together with the named ranges and texture pages
 * they rely on. Loading takes ranges, then pages, then images, so each image can be checked
 * against pages that are already there. Storing packs waiting layers before it writes the images,
 * so their records go out with final page places. Layers reach the shared texture array through
 * the set's provider methods, which is why the array has to outlive the images.
 */
#include "CImageSet.h"

#include <climits>

#include "CConsole.h"
#include "CErrorCode.h"

namespace zek {

namespace {

// Smallest records: a range (empty name) and an image (index and layer count).
constexpr int RangeMinBytes = 12;
constexpr int ImageMinBytes = 6;

} // namespace

// textureArray_ is the last member declared, so plain member destruction would end it first, while
// layers in images_ could still call unregisterLayerData. Calling reset() here empties the members
// in the order the layers need.
CImageSet::~CImageSet() {
    reset();
}

void CImageSet::reset() {
    // The images first: their layers unregister from the texture array.
    images_.clear();
    ranges_.clear();
    textureArray_.reset();
}

CImageTexture* CImageSet::getTexture(int index) const {
    return textureArray_ ? textureArray_->getTexture(index) : nullptr;
}

// The array is created when the first layer registers. A set with no registered layers and no
// loaded pages keeps textureArray_ null and is stored with "has pages" 0.
void CImageSet::registerLayerData(CImageLayerData* data) {
    if (!textureArray_) textureArray_ = new CImageTextureArray;
    textureArray_->registerLayerData(data);
}

void CImageSet::unregisterLayerData(CImageLayerData* data) {
    if (textureArray_) textureArray_->unregisterLayerData(data);
}

// Looks the name up with findNode, so a miss adds no range. A result of 0 can mean either a miss
// or a range that starts at 0; callers cannot tell the two apart.
int CImageSet::getRangeStartIndex(CString const& name) const {
    if (auto const* range = ranges_.findNode(name)) return range->value.first;
    if (!name.isEmpty()) {
        // The %s in the log format takes a narrow string, so a wide name is converted first. The
        // local copy keeps the characters alive during the call.
        const CString narrow(name.isWide() ? name.convertToASCII() : name);
        CConsole::writeToLogFormat("Range not found <%s>", narrow.getCStr());
    }
    return 0;
}

CImage* CImageSet::getImage(int index) const {
    return index >= 0 && index < images_.getCount() ? images_[index].get() : nullptr;
}

void CImageSet::putImage(int index, CImage* image) {
    // Slots only grow here. Putting index 10 into a set of 3 slots gives 11 slots, with 3 to 9
    // left null.
    if (index >= images_.getCount()) images_.setItemCount(index + 1);
    images_[index] = image;
}

// The set keeps ownership: the returned pointer is good until the slot is replaced or the set is
// reset.
CImage* CImageSet::createImage(int index) {
    if (index < 0 || index > MaxImageIndex) return nullptr;
    CImage* image = new CImage(this);
    putImage(index, image);
    return image;
}

void CImageSet::setRange(CString const& name, int first, int last) {
    // A name that is already present gets the new bounds, so of two equal names in a stream the
    // later one wins.
    ranges_[name] = {first, last};
}

long CImageSet::checkTexturePlaces(CImage const& image, long long index) const {
    for (int i = 0; i < image.getLayerCount(); ++i) {
        CImageLayerData const& data = image.getLayer(i)->data;
        // A negative index means the layer keeps its pixels outside the pages, so there is no
        // place to check.
        if (data.textureIndex < 0) continue;
        CImageTexture const* page = getTexture(data.textureIndex);
        if (page && page->contains(data)) continue;
        return ZEK_ERROR(0, "Other/CImageSet", CString::EmptyString,
                         "@zekstr_CImageSet_loadSetFromStream_LayerOutsidePage Layer %1 of image %2 lies outside "
                         "texture page %3.",
                         CString::itos(i), CString::itos(index), CString::itos(data.textureIndex));
    }
    return 0;
}

long CImageSet::loadSetFromStream(CInputStream* stream) {
    reset();
    bool known = false;
    if (long err = readVersion(stream, known)) return ZEK_PASS_ERROR(err, "Other/CImageSet");
    // An unknown version counts as success with an empty set, and the rest of the stream is left
    // unread.
    if (!known) return 0;

    int rangeCount = 0;
    if (long err = stream->readCount(rangeCount, RangeMinBytes)) return ZEK_PASS_ERROR(err, "Other/CImageSet");
    for (int i = 0; i < rangeCount; ++i) {
        CString name;
        long long first = 0, last = 0;
        if (long err = stream->readString(name)) return ZEK_PASS_ERROR(err, "Other/CImageSet");
        if (long err = stream->readDWord32LE(first)) return ZEK_PASS_ERROR(err, "Other/CImageSet");
        if (long err = stream->readDWord32LE(last)) return ZEK_PASS_ERROR(err, "Other/CImageSet");
        setRange(name, (int)first, (int)last);
    }

    int hasPages = 0;
    if (long err = stream->readWord16LE(hasPages)) return ZEK_PASS_ERROR(err, "Other/CImageSet");
    if (hasPages) {
        // Installed before it is read, because checkTexturePlaces finds the pages through
        // getTexture while the images load.
        textureArray_ = new CImageTextureArray;
        if (long err = textureArray_->readFromStream(stream)) return ZEK_PASS_ERROR(err, "Other/CImageSet");
    }

    long long stored = 0;
    if (long err = stream->readDWord32LE(stored)) return ZEK_PASS_ERROR(err, "Other/CImageSet");
    const int count = (int)(unsigned)stored;
    if (count < 1) return 0;
    if (long err = stream->checkReadSize(count, INT_MAX, ImageMinBytes))
        return ZEK_PASS_ERROR(err, "Other/CImageSet");
    for (int i = 0; i < count; ++i) {
        long long index = 0;
        if (long err = stream->readDWord32LE(index)) return ZEK_PASS_ERROR(err, "Other/CImageSet");
        // Checked before the slots grow to it.
        if (index > MaxImageIndex)
            return ZEK_ERROR(0, "Other/CImageSet", CString::EmptyString,
                             "@zekstr_CImageSet_loadSetFromStream_InvalidIndex Invalid image index %1 (at most %2).",
                             CString::itos(index), CString::itos(MaxImageIndex));
        // The keeper holds the image until it has been read and its places checked. An early
        // return therefore deletes it, and the slot keeps what it had.
        CPtrKeeper<CImage*> image(new CImage(this));
        if (long err = image->readFromStream(stream)) return ZEK_PASS_ERROR(err, "Other/CImageSet");
        if (long err = checkTexturePlaces(*image, index)) return ZEK_PASS_ERROR(err, "Other/CImageSet");
        putImage((int)index, image.take());
    }
    return 0;
}

long CImageSet::storeSetToStream(COutputStream* stream) {
    if (long err = writeVersion(stream)) return ZEK_PASS_ERROR(err, "Other/CImageSet");
    if (long err = stream->writeDWord32LE(ranges_.getCount())) return ZEK_PASS_ERROR(err, "Other/CImageSet");
    for (auto const& range : ranges_) {
        if (long err = stream->writeString(range.key)) return ZEK_PASS_ERROR(err, "Other/CImageSet");
        if (long err = stream->writeDWord32LE(range.value.first)) return ZEK_PASS_ERROR(err, "Other/CImageSet");
        if (long err = stream->writeDWord32LE(range.value.last)) return ZEK_PASS_ERROR(err, "Other/CImageSet");
    }

    const unsigned char hasPages[2] = {(unsigned char)(textureArray_ ? 1 : 0), 0};
    if (long err = stream->write(hasPages, 2)) return ZEK_PASS_ERROR(err, "Other/CImageSet");
    if (textureArray_) {
        // Must come before the images are written: packing sets textureIndex, textureX and
        // textureY in the layer records.
        if (long err = textureArray_->createTextures()) return ZEK_PASS_ERROR(err, "Other/CImageSet");
        if (long err = textureArray_->writeToStream(stream)) return ZEK_PASS_ERROR(err, "Other/CImageSet");
    }

    int count = 0;
    // Null slots are neither counted nor written. Slots holding image, null, image give a count of
    // 2, followed by the records for indexes 0 and 2.
    for (auto const& slot : images_)
        count += slot ? 1 : 0;
    if (long err = stream->writeDWord32LE(count)) return ZEK_PASS_ERROR(err, "Other/CImageSet");
    for (int i = 0; i < images_.getCount(); ++i) {
        if (!images_[i]) continue;
        if (long err = stream->writeDWord32LE(i)) return ZEK_PASS_ERROR(err, "Other/CImageSet");
        if (long err = images_[i]->writeToStream(stream)) return ZEK_PASS_ERROR(err, "Other/CImageSet");
    }
    return 0;
}

} // namespace zek
