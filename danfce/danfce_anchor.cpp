// Anchor so the library is never empty.
int velnori_danfce_anchor = 0;
