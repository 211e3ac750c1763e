// Empty stand-ins for the compiler stages that are not written yet, so that
// the compilation road links. Each goes away when its stage's own file
// defines the real one.
#include "tarnik/pattern"

namespace tarnik {

void Pattern::write_graphviz(DfaState*) {}

}  // namespace tarnik
