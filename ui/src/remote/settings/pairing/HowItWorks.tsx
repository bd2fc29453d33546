// "How it works": four steps from switching the server on to a paired phone,
// shown while the phone remote is on until the user says "Got it" once.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { readStoredText, writeStoredText } from '../../../common/storage';

export const STEPS_DISMISSED_KEY = 'zelmo:phoneRemoteStepsDismissed';

export function HowItWorks() {
  const { t } = useTranslation();
  const [shown, setShown] = useState(() => readStoredText(STEPS_DISMISSED_KEY) === null);
  if (!shown) return null;
  return (
    <section className="remote-steps" aria-labelledby="remote-steps-title">
      <h5 id="remote-steps-title">{t('settings:controllers.remote.howItWorks')}</h5>
      <ol>
        <li>{t('settings:controllers.remote.step1')}</li>
        <li>{t('settings:controllers.remote.step2')}</li>
        <li>{t('settings:controllers.remote.step3')}</li>
        <li>{t('settings:controllers.remote.step4')}</li>
      </ol>
      <button
        type="button"
        className="modal-btn"
        onClick={() => {
          writeStoredText(STEPS_DISMISSED_KEY, '1');
          setShown(false);
        }}
      >
        {t('settings:controllers.remote.gotIt')}
      </button>
    </section>
  );
}
