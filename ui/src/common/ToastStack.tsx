import { useState } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { useToastStore, type Toast } from './toastStore';

const HIDE_MS = 300;

function ToastItem({ toast }: { toast: Toast }) {
  const { t } = useTranslation();
  const removeToast = useToastStore((state) => state.removeToast);
  const [hiding, setHiding] = useState(false);
  const close = () => {
    setHiding(true);
    setTimeout(() => removeToast(toast.id), HIDE_MS);
  };
  return (
    <div className={`toast ${toast.type}${hiding ? ' hiding' : ''}`} role={toast.type === 'error' ? 'alert' : 'status'}>
      <span className="toast-icon" aria-hidden="true">
        {toast.type === 'error' ? '⊗' : '✓'}
      </span>
      <div className="toast-message">{toast.message}</div>
      {toast.type === 'error' && (toast.count ?? 1) > 1 && (
        <span className="toast-count">{t('common:errorCount', { count: toast.count })}</span>
      )}
      <button type="button" className="toast-close" aria-label={t('common:close')} onClick={close}>
        ×
      </button>
    </div>
  );
}

export function ToastStack() {
  const toasts = useToastStore((state) => state.toasts);
  if (toasts.length === 0) return null;
  return createPortal(
    <div className="toast-container">
      {toasts.map((toast) => (
        <ToastItem key={toast.id} toast={toast} />
      ))}
    </div>,
    document.body,
  );
}
