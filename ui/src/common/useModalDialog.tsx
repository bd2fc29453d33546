// One confirmation dialog's state for a screen: open it with one of the
// shortcuts, draw it with `ModalComponent`.
import { useCallback, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { ModalDialog, type ModalOptions } from './ModalDialog';

type Shown = Omit<ModalOptions, 'isOpen'>;
type Callback = () => unknown;

const CLOSED: ModalOptions = { isOpen: false, title: '' };

export function useModalDialog() {
  const { t } = useTranslation();
  const [options, setOptions] = useState<ModalOptions>(CLOSED);

  const showModal = useCallback(
    (shown: Shown) => setOptions({ type: 'info', closeOnOverlayClick: true, ...shown, isOpen: true }),
    [],
  );
  const closeModal = useCallback(() => setOptions((current) => ({ ...current, isOpen: false })), []);

  const notice = (type: 'info' | 'success' | 'error') => (title: string, message?: string, buttonText?: string) =>
    showModal({ type, title, message, confirmText: buttonText ?? t('common:ok') });

  // A question: its answers, with Confirm and Cancel unless named otherwise.
  const question = (title: string, message: string | undefined, answers: Omit<Shown, 'title' | 'message' | 'type'>) =>
    showModal({
      ...answers,
      type: 'confirm',
      title,
      message,
      confirmText: answers.confirmText ?? t('common:confirm'),
      cancelText: answers.cancelText ?? t('common:cancel'),
    });

  const showConfirm = (
    title: string,
    message: string | undefined,
    onConfirm?: Callback,
    onCancel?: Callback,
    confirmText?: string,
    cancelText?: string,
    dismissKeepsWork = false,
  ) => question(title, message, { onConfirm, onCancel, confirmText, cancelText, dismissKeepsWork });

  const showConfirmThree = (
    title: string,
    message: string | undefined,
    onConfirm?: Callback,
    onNeutral?: Callback,
    onCancel?: Callback,
    confirmText?: string,
    neutralText?: string,
    cancelText?: string,
  ) =>
    question(title, message, {
      onConfirm,
      onNeutral,
      onCancel,
      confirmText,
      cancelText,
      neutralText: neutralText ?? t('common:ignore'),
    });

  const showPrompt = (
    title: string,
    message: string | undefined,
    onConfirm?: (text: string) => unknown,
    onCancel?: Callback,
    inputPlaceholder = '',
    initialValue = '',
    confirmText?: string,
    cancelText?: string,
    closeOnOverlayClick = true,
  ) =>
    question(title, message, {
      showInput: true,
      inputPlaceholder,
      initialValue,
      onConfirm: (text) => onConfirm?.(text ?? ''),
      onCancel,
      confirmText: confirmText ?? t('common:ok'),
      cancelText,
      closeOnOverlayClick,
    });

  // Its identity changes only when the dialog opens or closes, so it is not
  // drawn anew (losing the typed text) on every render of the screen.
  const ModalComponent = useCallback(
    function ModalComponent() {
      return <ModalDialog {...options} onDismiss={closeModal} />;
    },
    [options, closeModal],
  );

  return {
    showModal,
    showInfo: notice('info'),
    showSuccess: notice('success'),
    showError: notice('error'),
    showConfirm,
    showConfirmThree,
    showPrompt,
    closeModal,
    ModalComponent,
    isOpen: options.isOpen,
  };
}
