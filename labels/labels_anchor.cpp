// Anchor so the library is never empty.
int velnori_labels_anchor = 0;
