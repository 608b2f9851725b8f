/*
 * Deactivates the component's own game object when Close is called.
 */
#include "Scripts/CloseB.h"

void CloseB::Close() { gameObject()->SetActive(false); }
