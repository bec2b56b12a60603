// The marker of every button that opens or closes the board view.
#pragma once

namespace vakle::boardview {

struct ViewButton {};

}  // namespace vakle::boardview
