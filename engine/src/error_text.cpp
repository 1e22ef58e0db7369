/*
 * Maps engine status codes to fixed English sentences and keeps one further piece of text, the
 * reason a file call gave for a damaged file. The two do not meet here: ErrorText answers from its
 * switch alone, so a caller who wants the detail must ask BadFileReason as well. There is one
 * reason for the whole process, and a new one replaces the old.
 */
#include "error_text.h"

namespace engine {

using namespace geometry;

namespace {
// The string is built on the first call, so it is ready even for code that runs during static
// initialisation.
std::string& Reason() {
    static std::string reason;
    return reason;
}
}  // namespace

void SetBadFileReason(std::string reason) { Reason() = std::move(reason); }
// The reference is to the shared string itself, so a later SetBadFileReason changes the text its
// holder sees; copy it to keep it.
const std::string& BadFileReason() { return Reason(); }

const char* ErrorText(Status code) {
    switch (code) {
        case kOk: return "No error";
        case kErrNotInitialised: return "The geometry engine has not been initialised";
        case kErrOutOfMemory: return "The geometry engine has run out of memory";
        case kErrBadHandle: return "The item does not exist (it may have been deleted)";
        case kErrOutTableTooSmall: return "The table for the result is too small";
        case kErrBadArgument: return "A value passed to the geometry engine is not valid";
        case kErrNotInObject: return "The item does not belong to the object given";
        case kErrInUse: return "The item is still in use and cannot be deleted";
        case kErrTooFewVertices: return "A patch needs at least three different vertices";
        case kErrNoMoreSurfTypes: return "No more surface types can be made";
        case kErrDegeneratePatch: return "The patch has no area";
        case kErrNoCamera: return "No camera has been set";
        case kErrBadCamera:
            return "The camera is not valid: check its position, target, up point and view "
                   "settings";
        case kErrNotVisible: return "The point is not visible";
        case kErrBusy: return "The scene cannot be changed while a deletion is being reported";
        case kErrOutOfHandles: return "The geometry engine has run out of handles";
        case kErrAlreadyInitialised: return "The geometry engine is already initialised";
        case kErrBadFile: return "The file is damaged or not of the expected kind";
        case kErrFileVersion:
            return "The file was written by a newer version of the program and cannot be read";
        case kErrFileIo: return "The file could not be read or written";
        case kErrTexturesMissing: return "Some texture bitmaps could not be loaded";
        case kErrCameraCollision: return "The camera is inside an object";
        case kErrInternal: return "Internal error in the geometry engine";
        // A Status without a case above compiles and gives null, so test the result before making
        // a string of it.
        default: return nullptr;
    }
}

}  // namespace engine
