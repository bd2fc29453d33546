// Each account's sign-in as the shared flow asks for it.
import { SIMKL_PIN_PAGE } from './config';
import type { ScrobbleService } from './scrobbleService';
import type { SignInService } from './signInFlow';

export function traktSignIn(service: ScrobbleService): SignInService {
  return {
    async issue() {
      const code = await service.generateTraktDeviceCode();
      return {
        userCode: code.user_code,
        url: code.verification_url,
        pollCode: code.device_code,
        expiresIn: code.expires_in,
        intervalSeconds: typeof code.interval === 'number' && code.interval > 0 ? code.interval : 5,
      };
    },
    poll: (deviceCode) => service.pollTraktToken(deviceCode),
  };
}

export function simklSignIn(service: ScrobbleService): SignInService {
  return {
    async issue() {
      const pin = await service.generateSimklPinCode();
      return {
        userCode: pin.user_code,
        url: pin.verification_uri || pin.verification_url || SIMKL_PIN_PAGE,
        pollCode: pin.user_code,
        expiresIn: pin.expires_in,
        intervalSeconds: Math.max(1, pin.interval || 5),
      };
    },
    poll: (userCode) => service.pollSimklPin(userCode),
  };
}
