// The add/edit form of a playlist source. A field is checked when the user
// leaves it and on a save (the rule is in fieldChecks.ts); a refusal (the
// desktop's of the address, the provider's of the account) shows under the
// form. What the user typed is kept in the draft store while the form is
// open, so a trip to another settings tab and back keeps it.
import { useEffect, useId, useMemo, useState, type FormEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { Source, SourceType } from '../../common/settings/source';
import { errorMessage } from '../../common/redact';
import {
  catchupFromPlaylistUrl,
  EMPTY_FORM,
  formOf,
  isWebAddress,
  MAC_PATTERN,
  makeBackupCredentialPrimary,
  makeBackupMacPrimary,
  makeBackupUrlPrimary,
  sourceOf,
  validateForm,
  withSyncScope,
  type BackupCredential,
  type FormField,
  type SourceForm,
  type XtreamCatchup,
} from './sourceForm';
import { checksAfterEdit, checksAfterLeave, checksOnSave, noChecks, type FieldChecks } from './fieldChecks';
import { draftFor, useSourceFormDraft } from './sourceFormDraft';
import { pickPlaylistFile } from './sourceImport';

/** Why a save did not store the source; `security` when the Security tab's switch would let it through. */
export interface FormRefusal {
  text: string;
  security?: boolean;
}

export interface SourceFormViewProps {
  source: Source | null;
  count: number;
  /** Answers the refusal, or null once saved. */
  onSave(source: Source): Promise<FormRefusal | null>;
  onCancel(): void;
  /** Opens Settings → Security on its switch of local network sources. */
  onOpenSecurity(): void;
}

const TYPES: readonly [SourceType, string][] = [
  ['m3u', 'settings:sources.m3uPlaylist'],
  ['xtream', 'settings:sources.xtreamCodes'],
  ['stalker', 'settings:sources.stalkerPortal'],
];

// The two inputs of a backup account; the password is masked like the primary one.
const BACKUP_CREDENTIAL_INPUTS: readonly [keyof BackupCredential, 'text' | 'password', string, string][] = [
  ['username', 'text', 'off', 'settings:sources.backupUsername'],
  ['password', 'password', 'new-password', 'settings:sources.backupPassword'],
];

export function SourceFormView({ source, count, onSave, onCancel, onOpenSecurity }: SourceFormViewProps) {
  const { t } = useTranslation();
  const ids = useId();
  const sourceId = source?.id ?? null;
  const [form, setForm] = useState<SourceForm>(() => draftFor(sourceId) ?? (source ? formOf(source) : EMPTY_FORM));
  const [checks, setChecks] = useState<FieldChecks<FormField>>(noChecks);
  const [refusal, setRefusal] = useState<FormRefusal | null>(null);
  const [saving, setSaving] = useState(false);
  const [showPassword, setShowPassword] = useState(false);
  const [fileError, setFileError] = useState<string | null>(null);
  const [epgFromFile, setEpgFromFile] = useState(false);
  const errors = useMemo(() => validateForm(form, checks.shown), [form, checks]);
  const keepDraft = useSourceFormDraft((state) => state.keep);
  useEffect(() => keepDraft({ sourceId, form }), [keepDraft, sourceId, form]);

  const touch = (field: FormField) => setChecks((current) => checksAfterLeave(current, field));
  const change = (next: (current: SourceForm) => SourceForm, field?: FormField) => {
    const changed = next(form);
    setForm(changed);
    setRefusal(null);
    if (field) setChecks((current) => checksAfterEdit(current, field, validateForm(changed, new Set([field]))[field] !== undefined));
  };
  const set = <K extends keyof SourceForm>(key: K, value: SourceForm[K], field?: FormField) =>
    change((current) => ({ ...current, [key]: value }), field);

  // A file that does not read as a playlist changes nothing in the form.
  const importFile = async () => {
    setFileError(null);
    try {
      const picked = await pickPlaylistFile(t('settings:sources.importFromFile'));
      if (picked === null) return;
      change((current) => ({
        ...current,
        url: picked.path,
        localFile: true,
        name: current.name.trim() === '' ? picked.name : current.name,
        epgUrl: current.epgUrl.trim() === '' && picked.epgUrl !== null ? picked.epgUrl : current.epgUrl,
      }), 'url');
      setEpgFromFile(form.epgUrl.trim() === '' && picked.epgUrl !== null);
    } catch (error) {
      setFileError(errorMessage(error));
    }
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (saving) return;
    setChecks((current) => checksOnSave(current, Object.keys(validateForm(form)) as FormField[]));
    if (Object.keys(validateForm(form)).length > 0) return;
    setSaving(true);
    try {
      setRefusal(await onSave(sourceOf(form, source, count)));
    } finally {
      setSaving(false);
    }
  };

  const field = (id: string, label: string, input: ReactNode, error?: string, hint?: string) => (
    <div className={`sources-field${error ? ' invalid' : ''}`}>
      <label htmlFor={`${ids}-${id}`}>{label}</label>
      {input}
      {error ? (
        <span className="sources-field-error" id={`${ids}-${id}-error`} role="alert">
          {t(error)}
        </span>
      ) : (
        hint && <small className="sources-hint">{hint}</small>
      )}
    </div>
  );
  const describedBy = (id: string, error?: string) => (error ? `${ids}-${id}-error` : undefined);

  const swapButton = (label: string, onClick: () => void) => (
    <button type="button" className="source-action-btn source-swap-btn" aria-label={label} title={label} onClick={onClick}>
      ⇅ {t('settings:sources.swap')}
    </button>
  );

  // A list of addresses tried in order: one row per entry, removable, and an
  // add action that opens an empty row.
  const urlList = (key: 'additionalEpgUrls' | 'backupUrls', labels: { title: string; hint: string; add: string; remove: string; makePrimary?: (at: number) => void }) => {
    const urls = form[key];
    const change = (next: string[]) => set(key, next, key);
    return (
      <fieldset className="sources-field source-entry-list">
        <legend>{t(labels.title)}</legend>
        {urls.map((url, at) => (
          <span className="source-password" key={at}>
            <input
              type="url"
              aria-label={`${t(labels.title)} ${at + 1}`}
              value={url}
              aria-invalid={errors[key] !== undefined && url.trim() !== '' && !isWebAddress(url.trim())}
              onChange={(event) => change(urls.map((old, i) => (i === at ? event.target.value : old)))}
              onBlur={() => touch(key)}
            />
            {labels.makePrimary && swapButton(`${t('settings:sources.swap')}: ${t(labels.title)} ${at + 1}`, () => labels.makePrimary?.(at))}
            <button type="button" className="source-action-btn danger" aria-label={t(labels.remove)} title={t(labels.remove)} onClick={() => change(urls.filter((_, i) => i !== at))}>
              ✕
            </button>
          </span>
        ))}
        {errors[key] && (
          <span className="sources-field-error" role="alert">
            {t(errors[key])}
          </span>
        )}
        <button type="button" className="source-secondary-btn" onClick={() => set(key, [...urls, ''])}>
          + {t(labels.add)}
        </button>
        <small className="sources-hint">{t(labels.hint)}</small>
      </fieldset>
    );
  };
  const setBackup = (at: number, change: Partial<BackupCredential>) =>
    set(
      'backupCredentials',
      form.backupCredentials.map((entry, i) => (i === at ? { ...entry, ...change } : entry)),
    );
  const setCatchup = (part: Partial<XtreamCatchup>, field?: FormField) =>
    change((current) => ({ ...current, catchup: { ...current.catchup, ...part } }), field);
  const hoursInput = (id: string, key: 'customRefreshInterval' | 'customVodRefreshInterval', label: string, hint: string) =>
    field(
      id,
      t(label),
      <input
        id={`${ids}-${id}`}
        type="number"
        min={0}
        step={1}
        value={form[key]}
        placeholder={t('settings:sources.useGlobalSetting')}
        onChange={(event) => set(key, event.target.value)}
      />,
      undefined,
      t(hint),
    );
  const urlLabel = form.type === 'm3u' ? 'settings:sources.playlistUrl' : form.type === 'xtream' ? 'settings:sources.xcServerUrl' : 'settings:sources.hostUrl';
  const urlPlaceholder =
    form.type === 'm3u' ? 'http://example.com/playlist.m3u' : form.type === 'xtream' ? 'http://example.com:8080' : 'http://example.com/c/';
  const hintKey = {
    m3u: 'settings:sources.autoLoadEpgHintM3U',
    xtream: 'settings:sources.autoLoadEpgHintXtream',
    stalker: 'settings:sources.autoLoadEpgHintStalker',
  }[form.type];

  return (
    <form className="source-form" onSubmit={(event) => void submit(event)} noValidate aria-labelledby={`${ids}-title`}>
      <h3 className="settings-tab-title" id={`${ids}-title`}>
        {source ? t('settings:sources.editSource') : t('settings:sources.addSource')}
      </h3>
      <fieldset className="source-type-picker">
        <legend>{t('settings:sources.type')}</legend>
        {TYPES.map(([type, label]) => (
          <label key={type} className={`source-type-option${form.type === type ? ' active' : ''}`}>
            <input type="radio" name={`${ids}-type`} value={type} checked={form.type === type} onChange={() => set('type', type)} />
            {t(label)}
          </label>
        ))}
      </fieldset>
      {field(
        'name',
        t('settings:sources.name'),
        <input
          id={`${ids}-name`}
          type="text"
          value={form.name}
          placeholder={t('settings:sources.namePlaceholder')}
          aria-invalid={errors.name !== undefined}
          aria-describedby={describedBy('name', errors.name)}
          autoFocus
          onChange={(event) => set('name', event.target.value, 'name')}
          // Picking a playlist file names the source: leaving the empty name for it is no slip to flag
          // (and the error appearing under the name would move the button from under the pointer).
          onBlur={(event) => {
            if (!(event.relatedTarget instanceof HTMLElement && event.relatedTarget.dataset.namesSource !== undefined)) touch('name');
          }}
        />,
        errors.name,
      )}
      {form.type === 'm3u' && form.localFile
        ? field(
            'url',
            t('settings:sources.localPlaylistFile'),
            <span className="source-password">
              <input id={`${ids}-url`} type="text" value={form.url} readOnly aria-describedby={describedBy('url', errors.url)} />
              <button type="button" className="source-secondary-btn" onClick={() => change((current) => ({ ...current, url: '', localFile: false }))}>
                {t('settings:sources.useUrlInstead')}
              </button>
            </span>,
            errors.url,
            epgFromFile ? t('settings:sources.epgUrlDetected') : undefined,
          )
        : field(
            'url',
            t(urlLabel),
            <span className="source-password">
              <input
                id={`${ids}-url`}
                type="url"
                value={form.url}
                placeholder={urlPlaceholder}
                aria-invalid={errors.url !== undefined}
                aria-describedby={describedBy('url', errors.url)}
                onChange={(event) => set('url', event.target.value, 'url')}
                onBlur={() => touch('url')}
              />
              {form.type === 'm3u' && (
                <>
                  <span className="sources-hint">{t('settings:sources.or')}</span>
                  <button type="button" className="source-secondary-btn" data-names-source="" onClick={() => void importFile()}>
                    {t('settings:sources.importFromFile')}
                  </button>
                </>
              )}
            </span>,
            errors.url,
            form.type === 'm3u' && form.url.startsWith('imported:') ? t('settings:sources.localImportUnlinked') : undefined,
          )}
      {fileError !== null && (
        <span className="sources-field-error" role="alert">
          {fileError}
        </span>
      )}
      {urlList('backupUrls', {
        title: 'settings:sources.backupUrls',
        hint: 'settings:sources.backupUrlsHint',
        add: 'settings:sources.addBackupUrl',
        remove: 'settings:sources.deleteBackupUrl',
        makePrimary: (at) => change((current) => makeBackupUrlPrimary(current, at), 'url'),
      })}
      {form.type === 'xtream' && (
        <div className="source-form-row">
          {field(
            'username',
            t('settings:sources.xcUsername'),
            <input
              id={`${ids}-username`}
              type="text"
              autoComplete="off"
              value={form.username}
              placeholder={t('settings:sources.usernamePlaceholder')}
              aria-invalid={errors.credentials !== undefined}
              onChange={(event) => set('username', event.target.value, 'credentials')}
              onBlur={() => touch('credentials')}
            />,
          )}
          {field(
            'password',
            t('settings:sources.xcPassword'),
            <span className="source-password">
              <input
                id={`${ids}-password`}
                type={showPassword ? 'text' : 'password'}
                autoComplete="new-password"
                value={form.password}
                placeholder={t('settings:sources.passwordPlaceholder')}
                aria-invalid={errors.credentials !== undefined}
                onChange={(event) => set('password', event.target.value, 'credentials')}
                onBlur={() => touch('credentials')}
              />
              <button
                type="button"
                className="source-action-btn"
                aria-label={showPassword ? t('settings:sources.hidePassword') : t('settings:sources.showPassword')}
                aria-pressed={showPassword}
                onClick={() => setShowPassword((shown) => !shown)}
              >
                {showPassword ? '◉' : '○'}
              </button>
            </span>,
          )}
        </div>
      )}
      {form.type === 'xtream' && errors.credentials && (
        <span className="sources-field-error" role="alert">
          {t(errors.credentials)}
        </span>
      )}
      {form.type === 'xtream' && (
        <fieldset className="sources-field source-entry-list">
          <legend>{t('settings:sources.backupCredentials')}</legend>
          {form.backupCredentials.map((entry, at) => (
            <div className="source-form-row source-backup-row" key={at}>
              {BACKUP_CREDENTIAL_INPUTS.map(([part, type, autoComplete, labelKey]) => (
                <input
                  key={part}
                  type={type}
                  autoComplete={autoComplete}
                  aria-label={`${t(labelKey)} ${at + 1}`}
                  placeholder={t(labelKey)}
                  value={entry[part]}
                  onChange={(event) => setBackup(at, { [part]: event.target.value })}
                />
              ))}
              {swapButton(`${t('settings:sources.swapToCreds')} ${at + 1}`, () => change((current) => makeBackupCredentialPrimary(current, at), 'credentials'))}
              <button
                type="button"
                className="source-action-btn danger"
                aria-label={t('settings:sources.deleteBackup')}
                title={t('settings:sources.deleteBackup')}
                onClick={() => set('backupCredentials', form.backupCredentials.filter((_, i) => i !== at))}
              >
                ✕
              </button>
            </div>
          ))}
          <button type="button" className="source-secondary-btn" onClick={() => set('backupCredentials', [...form.backupCredentials, { username: '', password: '' }])}>
            + {t('settings:sources.addBackupCreds')}
          </button>
        </fieldset>
      )}
      {form.type === 'stalker' &&
        field(
          'mac',
          t('settings:sources.macAddress'),
          <input
            id={`${ids}-mac`}
            type="text"
            value={form.mac}
            placeholder="00:1A:79:12:34:56"
            aria-invalid={errors.mac !== undefined}
            aria-describedby={describedBy('mac', errors.mac)}
            onChange={(event) => set('mac', event.target.value, 'mac')}
            onBlur={() => touch('mac')}
          />,
          errors.mac,
        )}
      {form.type === 'stalker' && (
        <fieldset className="sources-field source-entry-list">
          <legend>{t('settings:sources.backupMacs')}</legend>
          {form.backupMacs.map((mac, at) => (
            <span className="source-password" key={at}>
              <input
                type="text"
                aria-label={`${t('settings:sources.backupMacs')} ${at + 1}`}
                value={mac}
                placeholder="00:1A:79:12:34:56"
                aria-invalid={errors.backupMacs !== undefined && mac.trim() !== '' && !MAC_PATTERN.test(mac.trim())}
                onChange={(event) => set('backupMacs', form.backupMacs.map((old, i) => (i === at ? event.target.value : old)), 'backupMacs')}
                onBlur={() => touch('backupMacs')}
              />
              {swapButton(`${t('settings:sources.swapToThisMac')}: ${mac}`, () => change((current) => makeBackupMacPrimary(current, at), 'mac'))}
              <button
                type="button"
                className="source-action-btn danger"
                aria-label={`${t('settings:sources.deleteBackup')}: ${mac}`}
                title={t('settings:sources.deleteBackup')}
                onClick={() => set('backupMacs', form.backupMacs.filter((_, i) => i !== at))}
              >
                ✕
              </button>
            </span>
          ))}
          {errors.backupMacs && (
            <span className="sources-field-error" role="alert">
              {t(errors.backupMacs)}
            </span>
          )}
          <button type="button" className="source-secondary-btn" onClick={() => set('backupMacs', [...form.backupMacs, ''])}>
            + {t('settings:sources.addBackupMac')}
          </button>
        </fieldset>
      )}
      {field(
        'epg',
        t('settings:sources.epgUrlOptional'),
        <input id={`${ids}-epg`} type="url" value={form.epgUrl} onChange={(event) => set('epgUrl', event.target.value)} />,
        undefined,
        t('settings:sources.xmltvHint'),
      )}
      {urlList('additionalEpgUrls', {
        title: 'settings:sources.additionalEpgUrls',
        hint: 'settings:sources.additionalEpgHint',
        add: 'settings:sources.addAdditionalEpg',
        remove: 'settings:sources.deleteAdditionalEpg',
      })}
      {field(
        'offset',
        t('settings:sources.epgTimeOffset'),
        <input id={`${ids}-offset`} type="number" step={0.5} min={-24} max={24} value={form.epgTimeOffset} placeholder="0" onChange={(event) => set('epgTimeOffset', event.target.value)} />,
        undefined,
        t('settings:sources.epgTimeOffsetHint'),
      )}
      <label className="sources-check">
        <input type="checkbox" checked={form.autoLoadEpg} onChange={(event) => set('autoLoadEpg', event.target.checked)} />
        <span>
          {t('settings:sources.autoLoadEpg')}
          <small className="sources-hint">{t(hintKey)}</small>
        </span>
      </label>
      {form.type !== 'm3u' && (
        <>
          <label className="sources-check">
            <input type="checkbox" checked={form.liveTvOnly} onChange={(event) => change((current) => withSyncScope(current, 'liveTvOnly', event.target.checked))} />
            <span>
              {t('settings:sources.liveTvOnly')}
              <small className="sources-hint">{t('settings:sources.liveTvOnlyHint')}</small>
            </span>
          </label>
          <label className="sources-check">
            <input type="checkbox" checked={form.vodOnly} onChange={(event) => change((current) => withSyncScope(current, 'vodOnly', event.target.checked))} />
            <span>
              {t('settings:sources.vodOnly')}
              <small className="sources-hint">{t('settings:sources.vodOnlyHint')}</small>
            </span>
          </label>
        </>
      )}
      {form.type === 'm3u' && (
        <fieldset className="sources-field source-entry-list source-catchup">
          <label className="sources-check">
            <input
              type="checkbox"
              checked={form.catchupEnabled}
              onChange={(event) => {
                const on = event.target.checked;
                // An Xtream playlist address already names the account; start from it.
                const guessed = catchupFromPlaylistUrl(form.url);
                change((current) => ({
                  ...current,
                  catchupEnabled: on,
                  catchup: on && current.catchup.url === '' && guessed !== null ? guessed : current.catchup,
                }));
              }}
            />
            <span>
              {t('settings:sources.xtreamCatchup')}
              <small className="sources-hint">{t('settings:sources.xtreamCatchupHint')}</small>
            </span>
          </label>
          {form.catchupEnabled && (
            <>
              {field(
                'catchupUrl',
                t('settings:sources.xcServerUrl'),
                <input
                  id={`${ids}-catchupUrl`}
                  type="url"
                  value={form.catchup.url}
                  placeholder="http://example.com:8080"
                  aria-invalid={errors.catchupUrl !== undefined}
                  aria-describedby={describedBy('catchupUrl', errors.catchupUrl)}
                  onChange={(event) => setCatchup({ url: event.target.value }, 'catchupUrl')}
                  onBlur={() => touch('catchupUrl')}
                />,
                errors.catchupUrl,
              )}
              <div className="source-form-row">
                {field(
                  'catchupUser',
                  t('settings:sources.xcUsername'),
                  <input
                    id={`${ids}-catchupUser`}
                    type="text"
                    autoComplete="off"
                    value={form.catchup.username}
                    aria-invalid={errors.catchupCredentials !== undefined}
                    onChange={(event) => setCatchup({ username: event.target.value }, 'catchupCredentials')}
                    onBlur={() => touch('catchupCredentials')}
                  />,
                )}
                {field(
                  'catchupPassword',
                  t('settings:sources.xcPassword'),
                  <input
                    id={`${ids}-catchupPassword`}
                    type="password"
                    autoComplete="new-password"
                    value={form.catchup.password}
                    aria-invalid={errors.catchupCredentials !== undefined}
                    onChange={(event) => setCatchup({ password: event.target.value }, 'catchupCredentials')}
                    onBlur={() => touch('catchupCredentials')}
                  />,
                )}
              </div>
              {errors.catchupCredentials && (
                <span className="sources-field-error" role="alert">
                  {t(errors.catchupCredentials)}
                </span>
              )}
            </>
          )}
        </fieldset>
      )}
      {field(
        'ua',
        t('settings:sources.userAgentOptional'),
        <input
          id={`${ids}-ua`}
          type="text"
          value={form.userAgent}
          placeholder={t('settings:sources.uaPlaceholderEg')}
          onChange={(event) => set('userAgent', event.target.value)}
        />,
        undefined,
        t('settings:sources.uaHint'),
      )}
      {field(
        'max',
        t('settings:sources.maxConnections'),
        <input id={`${ids}-max`} type="number" min={1} step={1} value={form.maxConnections} onChange={(event) => set('maxConnections', event.target.value)} />,
        undefined,
        t('settings:sources.maxConnectionsHint'),
      )}
      {!form.vodOnly && hoursInput('refresh', 'customRefreshInterval', 'settings:sources.customRefreshInterval', 'settings:sources.customRefreshHint')}
      {form.type !== 'm3u' && !form.liveTvOnly && hoursInput('vodRefresh', 'customVodRefreshInterval', 'settings:sources.customVodRefresh', 'settings:sources.customVodRefreshHint')}
      {refusal !== null && (
        <div className="source-form-refusal" role="alert">
          <span>{refusal.text}</span>
          {refusal.security === true && (
            <button type="button" className="source-secondary-btn" onClick={onOpenSecurity}>
              {t('settings:sources.openSecuritySettings')}
            </button>
          )}
        </div>
      )}
      <div className="source-form-actions">
        <button type="button" className="source-secondary-btn" onClick={onCancel}>
          {t('common:cancel')}
        </button>
        <button type="submit" className="sources-add-btn" disabled={saving} aria-busy={saving}>
          {saving && form.type === 'xtream' ? t('settings:sources.checkingAccount') : t('common:save')}
        </button>
      </div>
    </form>
  );
}
