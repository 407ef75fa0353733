// Anchor so the library is never empty.
int velnori_qz_anchor = 0;
