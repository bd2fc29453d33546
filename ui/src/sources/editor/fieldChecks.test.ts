// @vitest-environment node
// When a field of the source form shows its error, walked step by step as
// the user types, leaves fields and saves.
import { describe, expect, it } from 'vitest';
import { checksAfterEdit, checksAfterLeave, checksOnSave, noChecks, type FieldChecks } from './fieldChecks';
import { EMPTY_FORM, validateForm, type FormField, type SourceForm } from './sourceForm';

describe('when a field is checked', () => {
  // The steps a user takes, each answering the errors then shown.
  type Step = ['type', FormField, Partial<SourceForm>] | ['leave', FormField] | ['save'];
  const walk = (steps: Step[]) => {
    let current: SourceForm = { ...EMPTY_FORM };
    let checks: FieldChecks<FormField> = noChecks();
    return steps.map((step) => {
      if (step[0] === 'type') {
        current = { ...current, ...step[2] };
        checks = checksAfterEdit(checks, step[1], validateForm(current, new Set([step[1]]))[step[1]] !== undefined);
      } else if (step[0] === 'leave') {
        checks = checksAfterLeave(checks, step[1]);
      } else {
        checks = checksOnSave(checks, Object.keys(validateForm(current)) as FormField[]);
      }
      return Object.keys(validateForm(current, checks.shown)).sort().join(',');
    });
  };

  it.each<[string, Step[], string[]]>([
    ['not on each key: a half-typed address is no error', [['type', 'url', { url: 'http' }], ['type', 'url', { url: 'http:/' }]], ['', '']],
    ['when the user leaves a field typed into', [['type', 'url', { url: 'http:/' }], ['leave', 'url']], ['', 'url']],
    ['not when the user leaves a field not typed into yet', [['leave', 'name']], ['']],
    [
      'again as the user types once shown wrong, and no more once right',
      [['type', 'url', { url: 'h' }], ['leave', 'url'], ['type', 'url', { url: 'http://h' }], ['type', 'url', { url: 'http:/' }]],
      ['', 'url', '', ''],
    ],
    [
      'every field on a save, each then going as it is fixed',
      [['save'], ['type', 'name', { name: 'A' }], ['type', 'url', { url: 'http:' }], ['type', 'url', { url: 'http://h' }]],
      ['name,url', 'url', 'url', ''],
    ],
  ])('%s', (_, steps, shown) => {
    expect(walk(steps)).toEqual(shown);
  });
});

