// GL object ownership and labels.
#include "GlObject.h"

#include <epoxy/gl.h>

#include <string>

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
    const std::string text(label);
    glObjectLabel(kind, id, static_cast<GLsizei>(text.size()), text.c_str());
}

} // namespace gpu
