// GL object ownership and labels.
#include "GlObject.h"

#include <epoxy/gl.h>

namespace gpu {

void GlObject::reset() {
    if (id_ != 0 && deleter_ != nullptr) {
        deleter_(id_);
    }
    id_ = 0;
    deleter_ = nullptr;
}

void labelObject(unsigned kind, unsigned id, std::string_view label) {
    if (label.empty() || id == 0) {
        return;
    }
    // With an explicit length GL needs no terminating zero, so the view is passed as it is.
    glObjectLabel(kind, id, static_cast<GLsizei>(label.size()), label.data());
}

} // namespace gpu
