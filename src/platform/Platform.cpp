// Keeps the layer library non-empty until its first class lands.
