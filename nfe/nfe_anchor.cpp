// Anchor so the library is never empty.
int velnori_nfe_anchor = 0;
