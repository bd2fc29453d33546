// Attempts of this door; see index.mjs for their shape.
export const attempts = [];
