export { startLoginPage } from "./page";
