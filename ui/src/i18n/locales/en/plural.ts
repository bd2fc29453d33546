// English uses only "one" and "other", but every counted group carries all six
// forms so that any language's plural rule finds a text; the extra forms
// repeat the "other" text.
export function pluralForms(base: string, one: string, other: string): Record<string, string> {
  return {
    [`${base}_one`]: one,
    [`${base}_other`]: other,
    [`${base}_few`]: other,
    [`${base}_many`]: other,
    [`${base}_two`]: other,
    [`${base}_zero`]: other,
  };
}
