// Which viewer shows which kind of attachment.
#include "frAttachOleUnit.h"
#include "frAttachPictureUnit.h"
#include "frAttachSoundUnit.h"
#include "frAttachVideoUnit.h"
#include "frTextWithAttachesUnit.h"

namespace mirvex::ui {

// Each of the four kinds gets a new viewer with parent as its Qt parent; any other kind returns
// null, which the caller has to check.
TfrAttachView* CreateAttachViewer(TAttachKind kind, QWidget* parent) {
    switch (kind) {
        case TAttachKind::Picture: return new TfrAttachPicture(parent);
        case TAttachKind::Sound: return new TfrAttachSound(parent);
        case TAttachKind::Video: return new TfrAttachVideo(parent);
        case TAttachKind::Ole: return new TfrAttachOLE(parent);
        default: return nullptr;
    }
}

}  // namespace mirvex::ui
