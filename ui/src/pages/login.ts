import "../../styles/tokens.css";
import "../../styles/login.css";
import { settings } from "../config/settings";
import { GatewayClient } from "../gateway";
import { startLoginPage } from "../login";

void startLoginPage(new GatewayClient({ baseUrl: settings.gatewayBaseUrl }));
