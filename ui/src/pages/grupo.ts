import "../../styles/groups.css";
import { settings } from "../config/settings";
import { startGroupWindow } from "../groupWindow/page";

void startGroupWindow({ baseUrl: settings.gatewayBaseUrl });
