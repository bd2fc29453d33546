// The QR code a phone scans to open the remote. The address it encodes holds
// the pairing token, so the code is drawn only here, while the tab is open,
// and an encoder failure is not logged (its message could quote the address):
// the placeholder simply stays.
import QRCode from 'qrcode';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';

/** Drawn at 240 px and shown at 160 px, so the modules stay sharp on dense screens. */
export const QR_DRAWN_PX = 240;
export const QR_SHOWN_PX = 160;

/** The SVG of `url` as an image address: level M, a margin of 2 modules, black on white. */
export async function pairingQrImage(url: string): Promise<string> {
  const svg = await QRCode.toString(url, {
    type: 'svg',
    errorCorrectionLevel: 'M',
    margin: 2,
    width: QR_DRAWN_PX,
    color: { dark: '#000000ff', light: '#ffffffff' },
  });
  return `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;
}

export function PairingQr({ url }: { url: string }) {
  const { t } = useTranslation();
  const [image, setImage] = useState<{ url: string; src: string } | null>(null);
  useEffect(() => {
    let gone = false;
    pairingQrImage(url).then(
      (src) => {
        if (!gone) setImage({ url, src });
      },
      () => {
        if (!gone) setImage(null);
      },
    );
    return () => {
      gone = true;
    };
  }, [url]);
  const ready = image !== null && image.url === url;
  return (
    <figure className="remote-pairing-qr">
      <div className="remote-pairing-qr-frame" style={{ width: QR_SHOWN_PX, height: QR_SHOWN_PX }}>
        {ready ? (
          <img src={image.src} width={QR_SHOWN_PX} height={QR_SHOWN_PX} alt={t('settings:controllers.remote.qrAlt')} />
        ) : (
          <span className="remote-pairing-qr-wait" role="status">
            {t('settings:controllers.remote.generatingQr')}
          </span>
        )}
      </div>
      <figcaption>{t('settings:controllers.remote.scanHint')}</figcaption>
    </figure>
  );
}
