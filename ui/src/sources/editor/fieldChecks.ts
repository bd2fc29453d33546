// When a form's field shows its error. A field is checked when the user
// leaves it after typing in it (leaving a field not typed into yet says
// nothing: the user may not have got to it) and every field on a save;
// never on each key, so "http://" half typed is no error. A field shown as
// wrong is checked again as the user types, and stops showing once right.
export interface FieldChecks<F extends string> {
  /** Fields typed into since the form opened. */
  edited: ReadonlySet<F>;
  /** Fields whose errors show. */
  shown: ReadonlySet<F>;
}

export function noChecks<F extends string>(): FieldChecks<F> {
  return { edited: new Set(), shown: new Set() };
}

const withField = <F extends string>(set: ReadonlySet<F>, field: F): ReadonlySet<F> => (set.has(field) ? set : new Set([...set, field]));

/** After a change of `field`; `wrong` tells whether the field is wrong now. */
export function checksAfterEdit<F extends string>(checks: FieldChecks<F>, field: F, wrong: boolean): FieldChecks<F> {
  const edited = withField(checks.edited, field);
  const fixed = checks.shown.has(field) && !wrong;
  return { edited, shown: fixed ? new Set([...checks.shown].filter((other) => other !== field)) : checks.shown };
}

/** After the user left `field`. */
export function checksAfterLeave<F extends string>(checks: FieldChecks<F>, field: F): FieldChecks<F> {
  return checks.edited.has(field) ? { ...checks, shown: withField(checks.shown, field) } : checks;
}

/** On a save: every wrong field shows. */
export function checksOnSave<F extends string>(checks: FieldChecks<F>, wrong: readonly F[]): FieldChecks<F> {
  return { ...checks, shown: new Set([...checks.shown, ...wrong]) };
}
